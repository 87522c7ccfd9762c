-- The showcase of scripts/demo, run on the sample database of the embedded server.
\databases
\tables
-- A script: a table of its own, filled and read back. The ";" inside the string and the
-- string over two lines stay whole.
drop table if exists note;
create table note (id int auto_increment primary key, customer_id int not null, text varchar(200));
insert into note (customer_id, text) values (1, 'first; with a semicolon'), (1, 'second'),
  (2, 'a text
over two lines');
select * from note order by id;
-- Master and detail: the first customers with their orders, then the orders of one.
select c.id, c.name, c.city, count(o.id) as orders, sum(o.quantity * o.price) as total
  from customer c join orders o on o.customer_id = c.id
 where c.id <= 5 group by c.id order by c.id;
select o.id, o.ordered, o.item, o.quantity, o.price, o.note from orders o where o.customer_id = 1 order by o.id;
-- An edit posted through a dataset, which writes the update itself.
\edit customer id=1 city='Cambridge' email='alan@example.com'
select id, name, city, email from customer where id = 1;
